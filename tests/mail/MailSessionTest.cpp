/*
 * Tests how CMailSession composes a message and hands it on. Each Send calls ComposeAndSend, which
 * stores the message and its envelope in an OutboxStore under a temporary folder; the test then
 * takes the session's current MessageJob. The fixture fixes the clock and the time zone so the
 * Date header is always the same. WireText rebuilds the text that would go on the wire by
 * dot-stuffing the outbox file and cutting out the Message-ID line. Tests compare that text byte
 * for byte or parse it back with a Python email parser through the test helpers. They also drive
 * jobs to failure with Fail to see what the outbox keeps, and check file modes, message boxes and
 * posted status messages.
 */
#include "CMailSession.h"
#include "CMailSocketsWindow.h"
#include "FileSizeLimit.h"
#include "MailMessages.h"
#include "MessageFileReader.h"
#include "MimeParser.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>

namespace {

std::string ReadFile(const std::string& path)
{
    // Reads the whole file as bytes; a file that cannot be opened gives an empty string.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// What the socket puts on the wire after DATA's 354, from the job's outbox file, without the
// Message-ID line, which differs from run to run (checked for its form here).
std::string WireText(const MessageJob& job)
{
    std::string text;
    // The file begins at a line start, so a dot at its very start would be doubled too.
    bool lineStart = true;
    MessageFileReader::AppendDotStuffed(ReadFile(job.MessagePath()), lineStart, text);
    // The preceding CRLF ties the match to a header line at a line start.
    const std::size_t at = text.find("\r\nMessage-ID: <");
    EXPECT_NE(at, std::string::npos) << text;
    if (at == std::string::npos)
        return text;
    const std::size_t end = text.find("\r\n", at + 2);
    // at + 2 skips the CRLF before the header, and 14 is the length of "\r\nMessage-ID: ", so id
    // starts at its '<'.
    const std::string id = text.substr(at + 14, end - at - 14);
    EXPECT_TRUE(id.starts_with("<") && id.ends_with(">") && id.find('@') != std::string::npos) << id;
    // Erases from the CRLF before the header up to the CRLF after it, so the lines on either side
    // stay joined by one CRLF.
    return text.erase(at, end - at);
}

unsigned ModeOf(const QString& path)
{
    struct stat status {};
    // Permission bits plus setuid, setgid and sticky; 0 when stat fails, so a missing path fails
    // any mode check.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The base64 lines of each attachment part, in order.
std::vector<std::string> AttachmentTexts(const std::string& wire)
{
    std::vector<std::string> texts;
    const std::string start = "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n";
    for (std::size_t at = wire.find(start); at != std::string::npos; at = wire.find(start, at + 1)) {
        // The text runs from the blank line after the part's headers to the next blank line. The +
        // 2 keeps the last base64 line's CRLF, so "YWJj\r\n\r\n" gives "YWJj\r\n".
        const std::size_t from = wire.find("\r\n\r\n", at) + 4;
        texts.push_back(wire.substr(from, wire.find("\r\n\r\n", from) + 2 - from));
    }
    return texts;
}

class MailSession : public ::testing::Test {
protected:
    MailSession()
    {
        // The caller's TZ is saved so the destructor can put it back or unset it.
        if (const char* old = std::getenv("TZ"))
            m_oldZone = old;
        // With this rule the fixed clock shows as 09:05:07 +0100 in the Date header.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
        m_session.SetClock([] { return std::time_t{1796371507}; }); // 2026-12-04 08:05:07 UTC
        m_session.SetFromText("Alice <alice@example.com>");
        m_session.SetOutbox(m_outbox);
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
    // Bcc is left empty. 1 is the success result checked here, and CurrentJob is then the new job.
    // The reference can dangle once a later Send frees an ended job.
    MessageJob& Send(const std::string& to, const std::string& cc, const std::string& subject,
                     const std::string& body)
    {
        EXPECT_EQ(m_session.ComposeAndSend(to, cc, "", subject, body), 1);
        return *m_session.CurrentJob();
    }

    std::string m_oldZone;
    QTemporaryDir m_dir;
    // Members are built in declaration order, so m_dir exists before the outbox path is taken from
    // it.
    OutboxStore m_outbox{m_dir.filePath("outbox")};
    zuptest::MessageBoxRecorder m_boxes;
    // No owner window; m_session is declared last, so it is destroyed first.
    CMailSession m_session{nullptr};
};

TEST_F(MailSession, WorkedExampleByteForByte)
{
    // One attachment is enough to make the message multipart.
    m_session.AddAttachment(Write("a.txt", "abc"));
    EXPECT_TRUE(m_session.IsMultipart());
    MessageJob& job = Send("bob@example.com", "", "Hi", "Hello");
    // An empty Cc header is still written. The body part ends with an extra CRLF before the
    // boundary, the attachment text is followed by two CRLFs, and the closing boundary has no line
    // end after it.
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
}

TEST_F(MailSession, WithoutAttachmentOnePieceAndNoBoundary)
{
    // The body already ends with CRLF and is not given a second one. The Cc field is split at ';'
    // into bracketed addresses joined by ", ".
    MessageJob& job = Send("bob@example.com", "carol@example.com; dan@example.com", "Hi", "Hello\r\n");
    EXPECT_FALSE(m_session.IsMultipart());
    const std::string text = WireText(job);
    EXPECT_EQ(text.find("EndOfContentPart"), std::string::npos);
    EXPECT_EQ(text.find("multipart"), std::string::npos);
    EXPECT_TRUE(text.starts_with("To: <bob@example.com>\r\nCc: <carol@example.com>, <dan@example.com>\r\n"));
    EXPECT_TRUE(
        text.ends_with("MIME-Version: 1.0\r\nContent-Type: text/plain;\r\n\tcharset=\"iso-8859-1\"\r\n"
                       "Content-Transfer-Encoding: 7bit\r\n\r\nHello\r\n"))
        << text;
    EXPECT_EQ(m_session.GetHeaderText().find("To: <bob@example.com>\r\n"), 0u);
    // The header text the session reports is exactly the start of the stored file.
    EXPECT_TRUE(ReadFile(job.MessagePath()).starts_with(m_session.GetHeaderText()));
}

TEST_F(MailSession, TwoAttachmentsGoInTheOrderAdded)
{
    m_session.AddAttachment(Write("one.bin", "first"));
    m_session.AddAttachment(Write("two.bin", "second"));
    EXPECT_EQ(m_session.PendingAttachments().size(), 2u);
    const std::string text = WireText(Send("bob@example.com", "", "Hi", "Hello"));
    EXPECT_LT(text.find("name=\"one.bin\""), text.find("name=\"two.bin\""));
    // One base64 text per attachment, in the order the files were added.
    EXPECT_EQ(AttachmentTexts(text), (std::vector<std::string>{"Zmlyc3Q=\r\n", "c2Vjb25k\r\n"}));
    EXPECT_TRUE(text.ends_with("c2Vjb25k\r\n\r\n\r\n--EndOfContentPart--")) << text;
}

TEST_F(MailSession, UnreadableFileAddsNothingTellsTheUserAndTheSendGoesOn)
{
    // The failure is reported when the file is added, not later at Send.
    m_session.AddAttachment(m_dir.filePath("missing.txt").toStdString());
    EXPECT_FALSE(m_session.IsMultipart());
    EXPECT_TRUE(m_session.PendingAttachments().empty());
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, "Can't open File");
    EXPECT_EQ(m_boxes.Boxes()[0].caption, "Error");
    m_session.AddAttachment(Write("b.txt", "b"));
    MessageJob& job = Send("bob@example.com", "", "Hi", "Hello");
    EXPECT_EQ(AttachmentTexts(WireText(job)), std::vector<std::string>{"Yg==\r\n"});
}

TEST_F(MailSession, ANewSendStartsFromEmptyListsAndParts)
{
    m_session.AddAttachment(Write("a.txt", "abc"));
    MessageJob& first = Send("bob@example.com", "carol@example.com", "Hi", "Hello");
    const std::string firstPath = first.MessagePath();
    // The first delivery failed; the user empties Cc and sends again without attachments.
    first.Fail(421);
    MessageJob& second = Send("dan@example.com", "", "Again", "Hello");
    // The lists are rebuilt from this Send's fields alone.
    EXPECT_EQ(m_session.ToList(), RecipientList{"dan@example.com"});
    EXPECT_TRUE(m_session.CcList().empty());
    EXPECT_FALSE(m_session.IsMultipart());
    EXPECT_EQ(WireText(second).find("EndOfContentPart"), std::string::npos);
    // The second Send replaced the first in the outbox: only one of them can go out.
    EXPECT_NE(second.MessagePath(), firstPath);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(firstPath)));
    ASSERT_EQ(m_outbox.Items().size(), 1u);
    EXPECT_EQ(m_outbox.Items()[0].envelope.to, RecipientList{"dan@example.com"});
}

// What an undelivered message leaves in the outbox: a window's stays to be tried again; a
// script learns of the failure from its exit status and sends again itself, so only a message
// the server may have is kept, never to go again on its own.
TEST_F(MailSession, AnUndeliveredMessageStaysForAWindowAndOnlyWhenItMayHaveArrivedForAScript)
{
    struct Row {
        const char* name;
        bool script;
        int code;
        bool finalDotSent;
        std::optional<OutboxState> kept;
    };
    // kept empty means nothing stays in the outbox.
    const Row rows[] = {
        {"window, no connection", false, MAIL_FAILURE_NO_REPLY, false, OutboxState::Queued},
        {"window, refused", false, 554, false, OutboxState::Failed},
        {"script, no connection", true, MAIL_FAILURE_NO_REPLY, false, std::nullopt},
        {"script, try later", true, 451, false, std::nullopt},
        {"script, refused", true, 554, false, std::nullopt},
        {"script, no reply to the final dot", true, MAIL_FAILURE_NO_REPLY, true, OutboxState::Uncertain},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from an empty outbox.
        for (const OutboxItem& item : m_outbox.Items())
            m_outbox.Remove(item.id);
        m_session.SetCallerRetries(row.script);
        MessageJob& job = Send("bob@example.com", "", "Hi", "Hello");
        // Marks the final dot as sent before the failure, so the message may have reached the
        // server.
        if (row.finalDotSent)
            job.MarkFinalDot();
        job.Fail(row.code);
        const std::vector<OutboxItem> items = m_outbox.Items();
        ASSERT_EQ(items.size(), row.kept ? 1u : 0u);
        if (row.kept) {
            EXPECT_EQ(items[0].state, *row.kept);
        }
        // When nothing is kept, no message file may remain either.
        EXPECT_TRUE(row.kept || QDir(m_outbox.Folder()).entryList({"*.eml"}, QDir::Files).isEmpty());
    }
}

TEST_F(MailSession, EndedJobsAreFreedByTheNextSend)
{
    m_session.AddAttachment(Write("a.txt", "abc"));
    MessageJob& failed = Send("bob@example.com", "", "Hi", "Hello");
    failed.Fail(554);
    EXPECT_EQ(failed.GetOutcome(), MessageJob::Outcome::Failed);
    // The status message's lParam carries this same pointer value, and FindJob maps it back to the
    // job.
    const LPARAM failedValue = reinterpret_cast<LPARAM>(&failed);
    EXPECT_EQ(m_session.FindJob(failedValue), &failed);
    MessageJob& pending = Send("carol@example.com", "", "Again", "Hello");
    // The failed job has ended, so this Send frees it and only the new job is left.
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
    const std::string text = WireText(Send("bob@example.com", "", "Hi", "Hello"));
    EXPECT_EQ(AttachmentTexts(text), std::vector<std::string>{"Yg==\r\n"});
    EXPECT_NE(text.find("name=\"b.txt\""), std::string::npos);
    EXPECT_EQ(text.find("a.txt"), std::string::npos);
}

TEST_F(MailSession, BodyLinesAndHeaderTextsAreMadeSafe)
{
    // The subject carries CRLF and a forged header; the body has a lone LF, a lone CR and lines
    // that begin with a dot.
    MessageJob& job = Send("bob@example.com", "", "Hi\r\nBcc: eve@example.com", ".\n.x\rend");
    const std::string text = WireText(job);
    // CR and LF each become a space, hence two spaces, so no extra header line appears.
    EXPECT_NE(text.find("Subject: Hi  Bcc: eve@example.com\r\n"), std::string::npos);
    // Every line end becomes CRLF, dots at line starts are doubled, and the last line gets no line
    // end.
    EXPECT_TRUE(text.ends_with("\r\n\r\n..\r\n..x\r\nend")) << text;
}

TEST_F(MailSession, RequestGoesToTheHiddenSocketsWindowWhichAnswersTheOwner)
{
    zuptest::MessageRecorder owner(WM_MAIL_STATUS);
    CMailSession session(owner.GetSafeHwnd());
    session.SetOutbox(m_outbox);
    // The session creates the hidden window and gives out only its handle.
    auto* window = dynamic_cast<CMailSocketsWindow*>(CWnd::FromHandle(session.GetSocketsWindowHandle()));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetWindowText(), "Sockets Window");
    // No server name: the delivery fails at once, with the job, and no look-up starts.
    session.ComposeAndSend("bob@example.com", "", "", "Hi", "Hello");
    // Posted, not sent: nothing happens before the event loop runs.
    EXPECT_EQ(window->Socket(), nullptr);
    // Waits for the first posted status to arrive.
    ASSERT_TRUE(zuptest::WaitUntil([&] { return !owner.Messages().empty(); }));
    // Pumps once more so that a second message, if any were posted, would be counted.
    zuptest::PumpEvents();
    ASSERT_EQ(owner.Messages().size(), 1u);
    EXPECT_EQ(owner.Messages()[0].wParam, MAIL_STATUS_FAILED);
    EXPECT_EQ(owner.Messages()[0].lParam, reinterpret_cast<LPARAM>(session.CurrentJob()));
}

TEST_F(MailSession, AJobKeepsItsOwnCopiesWhateverChangesAfterwards)
{
    // A second session shares the outbox but keeps its own sender and server.
    CMailSession other(nullptr);
    other.SetOutbox(m_outbox);
    m_session.SetSenderAddress("first@example.com");
    m_session.SetMailServerName("first.example.com");
    other.SetSenderAddress("second@example.com");
    other.SetMailServerName("second.example.com:587");
    MessageJob& job = Send("bob@example.com; carol@example.com", "dan@example.com", "Hi", "Hello");
    const std::string text = WireText(job);
    // The next Send refills the session's lists; the window may change sender and server.
    other.ComposeAndSend("eve@example.com", "", "frank@example.com", "Other", "Text");
    m_session.SetSenderAddress("changed@example.com");
    m_session.SetMailServerName("changed.example.com");
    Send("gina@example.com", "", "Later", "Text");

    // The first job keeps the values it had when it was composed.
    EXPECT_EQ(job.Envelope().senderAddress, "first@example.com");
    EXPECT_EQ(job.Envelope().serverName, "first.example.com");
    EXPECT_EQ(job.Envelope().to, (RecipientList{"bob@example.com", "carol@example.com"}));
    EXPECT_EQ(job.Envelope().cc, RecipientList{"dan@example.com"});
    EXPECT_TRUE(job.Envelope().bcc.empty());
    EXPECT_TRUE(text.starts_with("To: <bob@example.com>, <carol@example.com>\r\nCc: <dan@example.com>\r\n"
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
    // 100003 bytes is neither a multiple of 3 nor of 57, so the text ends with padding inside a
    // short last line.
    std::string binary(100003, '\0');
    for (char& c : binary)
        c = static_cast<char>(random());
    // Non-ASCII characters, quotes and a backslash test the quoting of the name and filename
    // parameters.
    const std::string oddName = "Grüße \"quoted\" \\ name.bin";
    m_session.SetFromText("Jörg Müller <joerg@example.com>");
    m_session.AddAttachment(Write("data.bin", binary));
    m_session.AddAttachment(Write(oddName, "small text\n"));
    m_session.AddAttachment(Write("empty.txt", ""));
    const std::string body = "Hallo Jörg,\r\n.\r\n.x\r\n¡Olé! ✓";
    MessageJob& job = Send("bob@example.com", "carol@example.com", "Grüße aus Köln — ✓", body);

    // RemoveDotStuffing undoes the wire's dot doubling, so the parser sees the stored message.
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
    // With non-ASCII text the body part is declared utf-8, unlike the iso-8859-1 in the ASCII
    // tests.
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
    // Lines beginning with the classic boundary and with its "_1" form both appear in the body, so
    // the boundary moves on to "_2".
    const std::string body = "Before\r\n--EndOfContentPart\r\nContent-Type: application/octet-stream;\r\n"
                             "\tname=\"evil.exe\"\r\nContent-Transfer-Encoding: base64\r\n\r\nTVqQ\r\n"
                             "--EndOfContentPart_1\r\nAfter";
    MessageJob& job = Send("bob@example.com", "", "Hi", body);
    const std::string text = WireText(job);
    EXPECT_NE(text.find("\tboundary=\"EndOfContentPart_2\"\r\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("YWJj\r\n\r\n\r\n--EndOfContentPart_2--")) << text;

    const QJsonObject parsed = zuptest::ParseMessage(zuptest::RemoveDotStuffing(text));
    ASSERT_FALSE(parsed.isEmpty()) << "python email parser did not run";
    EXPECT_TRUE(parsed["defects"].toArray().isEmpty());
    // The forged lines stay plain body text, and only the real attachment is found.
    EXPECT_EQ(parsed["body"].toString().toStdString(), body + "\r\n");
    const QJsonArray attachments = parsed["attachments"].toArray();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments[0].toObject()["filename"].toString(), "a.txt");
}

TEST_F(MailSession, WithoutSuchALineTheClassicBoundaryStays)
{
    m_session.AddAttachment(Write("a.txt", "abc"));
    // The marker here does not start a line, so the boundary is not changed.
    const std::string text = WireText(Send("bob@example.com", "", "Hi", "a --EndOfContentPart\r\n"));
    EXPECT_NE(text.find("\tboundary=\"EndOfContentPart\"\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("EndOfContentPart_"), std::string::npos) << text;
}

TEST_F(MailSession, AFromTextWithoutAnAddressGetsTheSenders)
{
    m_session.SetSenderAddress("john@example.com");
    // The From text has no address, and its comma makes it need quotes, so it becomes a quoted
    // display name with the sender's address.
    m_session.SetFromText("Smith, John");
    const std::string text = WireText(Send("bob@example.com", "", "Hi", "Hello"));
    EXPECT_NE(text.find("\r\nFrom: \"Smith, John\" <john@example.com>\r\n"), std::string::npos) << text;
    // Clears the sender address this test set.
    m_session.SetSenderAddress("");
}

TEST_F(MailSession, TheMessageIsInTheOutboxPrivatelyWithItsEnvelopeBeforeAnythingIsSent)
{
    m_session.SetSenderAddress("alice@example.com");
    m_session.SetMailServerName("smtp.example.com:587");
    SmtpSecurityOptions security;
    security.mode = SmtpSecurity::StartTls;
    security.userName = "alice";
    security.password = "s3cret-word";
    // The password goes into the envelope's security options; the checks below look for it in
    // every outbox file.
    m_session.SetSecurity(security);
    m_session.AddAttachment(Write("a.txt", "abc"));
    MessageJob& job = Send("bob@example.com", "carol@example.com", "Report", "Hello");
    // Delivery is only posted: the item is complete on disk before the event loop runs.
    ASSERT_EQ(m_outbox.Items().size(), 1u);
    const OutboxItem item = m_outbox.Items()[0];
    EXPECT_EQ(job.MessagePath(), m_outbox.MessagePath(item.id));
    EXPECT_EQ(item.envelope.senderAddress, "alice@example.com");
    EXPECT_EQ(item.envelope.serverName, "smtp.example.com:587");
    EXPECT_EQ(item.envelope.to, RecipientList{"bob@example.com"});
    EXPECT_EQ(item.envelope.cc, RecipientList{"carol@example.com"});
    EXPECT_EQ(item.envelope.security.mode, SmtpSecurity::StartTls);
    EXPECT_EQ(item.envelope.security.userName, "alice");
    EXPECT_EQ(item.subject, "Report");
    EXPECT_EQ(item.state, OutboxState::Queued);
    EXPECT_EQ(item.attempts, 0);
    const std::string message = ReadFile(job.MessagePath());
    EXPECT_EQ(item.size, message.size());
    EXPECT_EQ(job.MessageSize(), message.size());
    // The Message-ID stored in the file matches the one in the outbox item.
    EXPECT_NE(message.find("\r\nMessage-ID: " + item.messageId + "\r\n"), std::string::npos) << message;
    EXPECT_NE(message.find("\r\nDate: Fri, 4 Dec 2026 09:05:07 +0100\r\n"), std::string::npos);
    // Only the user may read the folder and its files; the password is in none of them.
    EXPECT_EQ(ModeOf(m_outbox.Folder()), 0700u);
    const QStringList files = QDir(m_outbox.Folder()).entryList({"*.eml", "*.json"}, QDir::Files);
    // Exactly one .eml and one .json file.
    EXPECT_EQ(files.size(), 2);
    for (const QString& name : QDir(m_outbox.Folder()).entryList(QDir::Files)) {
        const QString path = m_outbox.Folder() + "/" + name;
        if (files.contains(name)) {
            EXPECT_EQ(ModeOf(path), 0600u) << name.toStdString();
        }
        EXPECT_EQ(ReadFile(path.toStdString()).find("s3cret-word"), std::string::npos) << name.toStdString();
    }
    // The job itself still has the password for this delivery.
    EXPECT_EQ(job.Envelope().security.password, "s3cret-word");
}

TEST_F(MailSession, AFullDiskTellsTheUserAndSendsNothing)
{
    // Writes past this size fail as on a full disk (EFBIG instead of ENOSPC).
    const std::string big(256 * 1024, 'x');
    zuptest::MessageRecorder owner(WM_MAIL_STATUS);
    CMailSession session(owner.GetSafeHwnd());
    session.SetOutbox(m_outbox);
    // A sender and server are set so that only the failed save can stop the send.
    session.SetMailServerName("127.0.0.1:9");
    session.SetSenderAddress("alice@example.com");
    session.AddAttachment(Write("big.bin", big));
    const int result = [&] {
        // The size limit lasts only for this call; the lambda returns before the checks run.
        const zuptest::FileSizeLimit full(64 * 1024);
        return session.ComposeAndSend("bob@example.com", "", "", "Hi", "Hello");
    }();

    // 0 means nothing was handed on for delivery.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(session.CurrentJob(), nullptr) << "nothing handed to delivery";
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_TRUE(m_boxes.Boxes()[0].text.starts_with("The message could not be saved in the outbox ("))
        << m_boxes.Boxes()[0].text;
    EXPECT_TRUE(m_boxes.Boxes()[0].text.ends_with("), so it was not sent.")) << m_boxes.Boxes()[0].text;
    // Nothing half-written stays behind, and no connection was asked for.
    EXPECT_TRUE(m_outbox.Items().empty());
    // Hidden is included so that leftover temporary files are caught too.
    EXPECT_TRUE(QDir(m_outbox.Folder()).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << QDir(m_outbox.Folder()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
    // Runs the event loop so that any posted status would show.
    zuptest::PumpEvents();
    EXPECT_TRUE(owner.Messages().empty());
}

TEST_F(MailSession, DateAndMessageIdAreFixedOnceAndDifferBetweenMessages)
{
    // A 421 failure in a window session keeps the item queued.
    Send("bob@example.com", "", "One", "Hello").Fail(421);
    const OutboxItem first = m_outbox.Items().at(0);
    m_session.SetQueueOnly(true);
    EXPECT_EQ(m_session.ComposeAndSend("bob@example.com", "", "", "Two", "Hello"), 1);
    const std::vector<OutboxItem> items = m_outbox.Items();
    ASSERT_EQ(items.size(), 1u) << "the second Send replaced the first";
    // The replacement message is given a new Message-ID.
    EXPECT_NE(items[0].messageId, first.messageId);
    EXPECT_EQ(m_session.CurrentJob(), nullptr) << "queued only: no delivery";
    EXPECT_TRUE(m_session.OutboxItemId().empty()) << "and the window lets go of it";
    // A queued item is the outbox's: nothing here holds its lock.
    EXPECT_NE(m_outbox.TryLock(items[0].id), nullptr);
}

} // namespace
