#include "BCAsyncSocketsWindow.h"
#include "CSmtpSocket.h"
#include "MailMessages.h"
#include "ScriptedSmtpServer.h"
#include "TestSupport.h"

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

TEST(SmtpSocket, TextGoesOutInSlicesThatNeverSpanTwoParts)
{
    zuptest::ScriptedSmtpServer server;
    server.ReplyToDelivery(1);
    DriverWindow window;
    BCUserSocketInfo info{QHostAddress(QHostAddress::LocalHost), server.Port(), {}};
    SliceRecordingSocket socket(WM_SOCKET_NOTIFY, window.GetSafeHwnd(), &info);
    window.m_socket = &socket;

    PartList parts;
    parts.emplace_back(std::string(40000, 'a'));
    parts.emplace_back(std::string(100, 'b'));
    MessageJob job({"alice@example.com", server.Address(), {"bob@example.com"}, {}, {}, {}},
                   std::move(parts));
    socket.AppendJob(&job);
    ASSERT_NE(socket.ZUPCreate(), 0);
    ASSERT_EQ(socket.ZUPConnect(), 0);

    ASSERT_TRUE(zuptest::WaitUntil(
        [&] { return !window.m_codes.empty() && window.m_codes.back() == SMTP_JOB_DELIVERED; }));
    EXPECT_EQ(socket.m_slices, (std::vector<std::size_t>{16384, 16384, 7232, 100}));
    EXPECT_TRUE(job.Parts().empty());
    EXPECT_EQ(job.GetOutcome(), MessageJob::Outcome::Delivered);
    EXPECT_TRUE(
        server.Received().ends_with(std::string(7232, 'a') + std::string(100, 'b') + "\r\n.\r\nQUIT\r\n"));
    // A job without Cc or Bcc recipients: DATA follows the one RCPT TO.
    EXPECT_NE(server.Received().find("RCPT TO:<bob@example.com>\r\nDATA\r\n"), std::string::npos);
}

TEST(SmtpSocket, SenderWithoutDomainFailsInsteadOfWaiting)
{
    zuptest::ScriptedSmtpServer server;
    DriverWindow window;
    BCUserSocketInfo info{QHostAddress(QHostAddress::LocalHost), server.Port(), {}};
    CSmtpSocket socket(WM_SOCKET_NOTIFY, window.GetSafeHwnd(), &info);
    MessageJob job({"nodomain", server.Address(), {"bob@example.com"}, {}, {}, {}}, {});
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
