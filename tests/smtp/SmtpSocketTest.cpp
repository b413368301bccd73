#include "BCAsyncSocketsWindow.h"
#include "CSmtpSocket.h"
#include "MailMessages.h"
#include "ScriptedSmtpServer.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// Records the size of every slice of message text handed to the connection.
class SliceRecordingSocket : public CSmtpSocket {
public:
    using CSmtpSocket::CSmtpSocket;
    int Flush() override
    {
        if (GetSmtpState() == SmtpState::SendingText)
            m_slices.push_back(m_sendStream.GetPosition());
        return CSmtpSocket::Flush();
    }
    std::vector<std::size_t> m_slices;
};

// Plays the sockets window's part: starts the queued job when connected and greeted.
class DriverWindow : public BCAsyncSocketsWindow {
public:
    DriverWindow() { CreateHiddenWindow("Driver"); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != WM_MAIL_STATUS)
            return BCAsyncSocketsWindow::WindowProc(message, wParam, lParam);
        m_codes.push_back(wParam);
        if ((wParam == SMTP_CONNECTED || wParam == SMTP_HELO) && m_socket != nullptr)
            m_socket->StartNextJob();
        return 0;
    }
    CSmtpSocket* m_socket = nullptr;
    std::vector<WPARAM> m_codes;
};

// A stored message goes out in slices of at most a piece (plus the dots doubled in it), and a
// line's leading dot is doubled even where a slice begins with it.
TEST(SmtpSocket, TheStoredMessageGoesOutInSlicesWithLeadingDotsDoubled)
{
    zuptest::ScriptedSmtpServer server;
    server.ReplyToDelivery(1);
    DriverWindow window;
    BCUserSocketInfo info{QHostAddress(QHostAddress::LocalHost), server.Port(), {}};
    SliceRecordingSocket socket(WM_SOCKET_NOTIFY, window.GetSafeHwnd(), &info);
    window.m_socket = &socket;

    // The second slice starts with a line's dot; the text ends without a line end.
    const std::string message = std::string(CSmtpSocket::kPieceSize - 2, 'a') + "\r\n.b\r\n" +
                                std::string(CSmtpSocket::kPieceSize, 'c') + "\r\n..d";
    QTemporaryDir dir;
    const std::string path = dir.filePath("message.eml").toStdString();
    std::ofstream(path, std::ios::binary) << message;
    // The outbox's marker goes down once, before the dot is handed over.
    std::vector<bool> dotSentAtMarker;
    MessageJob job(
        {"alice@example.com", server.Address(), {"bob@example.com"}, {}, {}, {}}, path, message.size(),
        {.beforeFinalDot = [&](const MessageJob& ended) { dotSentAtMarker.push_back(ended.FinalDotSent()); },
         .ended = {}});
    socket.AppendJob(&job);
    ASSERT_NE(socket.ZUPCreate(), 0);
    ASSERT_EQ(socket.ZUPConnect(), 0);

    ASSERT_TRUE(zuptest::WaitUntil(
        [&] { return !window.m_codes.empty() && window.m_codes.back() == SMTP_JOB_DELIVERED; }));
    EXPECT_EQ(socket.m_slices,
              (std::vector<std::size_t>{CSmtpSocket::kPieceSize, CSmtpSocket::kPieceSize + 1, 10}));
    EXPECT_EQ(job.GetOutcome(), MessageJob::Outcome::Delivered);
    EXPECT_TRUE(job.FinalDotSent());
    EXPECT_EQ(dotSentAtMarker, std::vector<bool>{false});
    const std::string wire = server.Received();
    EXPECT_NE(wire.find("aa\r\n..b\r\ncc"), std::string::npos);
    EXPECT_TRUE(wire.ends_with("cc\r\n...d\r\n.\r\nQUIT\r\n")) << wire.substr(wire.size() - 20);
    // A job without Cc or Bcc recipients: DATA follows the one RCPT TO.
    EXPECT_NE(wire.find("RCPT TO:<bob@example.com>\r\nDATA\r\n"), std::string::npos);
}

// A message that cannot be read is never ended with a dot: the server must drop what it got.
TEST(SmtpSocket, AnUnreadableMessageFailsWithoutTheFinalDot)
{
    zuptest::ScriptedSmtpServer server;
    server.ReplyToDelivery(1);
    DriverWindow window;
    BCUserSocketInfo info{QHostAddress(QHostAddress::LocalHost), server.Port(), {}};
    CSmtpSocket socket(WM_SOCKET_NOTIFY, window.GetSafeHwnd(), &info);
    window.m_socket = &socket;
    MessageJob job({"alice@example.com", server.Address(), {"bob@example.com"}, {}, {}, {}},
                   "/nonexistent/m.eml", 10);
    socket.AppendJob(&job);
    ASSERT_NE(socket.ZUPCreate(), 0);
    ASSERT_EQ(socket.ZUPConnect(), 0);
    ASSERT_TRUE(zuptest::WaitUntil(
        [&] { return !window.m_codes.empty() && window.m_codes.back() == SMTP_JOB_FAILED; }));
    EXPECT_EQ(job.GetOutcome(), MessageJob::Outcome::Failed);
    EXPECT_FALSE(job.FinalDotSent());
    EXPECT_TRUE(server.Received().ends_with("DATA\r\n")) << server.Received();
}

TEST(SmtpSocket, SenderWithoutDomainFailsInsteadOfWaiting)
{
    zuptest::ScriptedSmtpServer server;
    DriverWindow window;
    BCUserSocketInfo info{QHostAddress(QHostAddress::LocalHost), server.Port(), {}};
    CSmtpSocket socket(WM_SOCKET_NOTIFY, window.GetSafeHwnd(), &info);
    MessageJob job({"nodomain", server.Address(), {"bob@example.com"}, {}, {}, {}}, "/nonexistent/m.eml", 0);
    socket.AppendJob(&job);
    ASSERT_NE(socket.ZUPCreate(), 0);
    ASSERT_EQ(socket.ZUPConnect(), 0);
    ASSERT_TRUE(zuptest::WaitUntil(
        [&] { return !window.m_codes.empty() && window.m_codes.back() == SMTP_JOB_FAILED; }));
    EXPECT_EQ(server.Received(), "");
    EXPECT_EQ(job.GetOutcome(), MessageJob::Outcome::Failed);
    EXPECT_TRUE(socket.Queue().empty());
}

} // namespace
