/*
 * Sets up a gtest fixture that joins a CMailSession to a message recorder in the compose window's
 * place, a scripted SMTP server and a temporary outbox folder. It also replaces host lookup so
 * that only "localhost" resolves. Tests call Send, which composes through the session and returns
 * the exact bytes the server should get after DATA. They then call WaitForEnd, which polls the
 * recorder until a delivered or failed status arrives. The destructor clears the lookup hook and
 * the socket time-outs, since both are process-wide and a test may have changed them.
 */
#pragma once
// A compose window stand-in that records the delivery status it receives, its mail session,
// and a scripted server to deliver to.

#include "CMailSession.h"
#include "CMailSocketsWindow.h"
#include "CSmtpSocket.h"
#include "MailMessages.h"
#include "MessageFileReader.h"
#include "ScriptedSmtpServer.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>

class DeliveryFixture : public ::testing::Test {
protected:
    DeliveryFixture()
    {
        m_session.SetSenderAddress("alice@example.com");
        m_session.SetMailServerName(m_server.Address());
        m_session.SetFromText("Alice <alice@example.com>");
        m_session.SetOutbox(OutboxStore(m_outboxDir.path()));
        // Only loopback is ever looked up; anything else fails the test.
        SetHostLookup([this](const std::string& name, HostLookupDone done) {
            // Every name asked for is recorded, refused ones included, so tests can assert which
            // lookups happened, or that none did.
            m_lookups.push_back(name);
            if (name != "localhost") {
                ADD_FAILURE() << "look-up of " << name;
                done({}, WSAHOST_NOT_FOUND);
                return;
            }
            // Both loopback addresses come back with status 0, which the callback takes as
            // success.
            done({QHostAddress(QHostAddress::LocalHostIPv6), QHostAddress(QHostAddress::LocalHost)}, 0);
        });
    }
    ~DeliveryFixture() override
    {
        // Resets the process-wide hooks so that a failing resolver or a short time-out set by one
        // test does not carry into later tests.
        SetHostLookup({});
        CSmtpSocket::SetTimeouts({});
    }

    // Sends, and returns what the server must receive after DATA: the outbox file, dot-stuffed,
    // and the terminator.
    std::string Send(const std::string& to, const std::string& cc, const std::string& bcc,
                     const std::string& subject = "Hi", const std::string& body = "Hello\r\n")
    {
        m_session.ComposeAndSend(to, cc, bcc, subject, body);
        // CurrentJob is read right after ComposeAndSend, so it is the job just made; its file on
        // disk holds the composed message.
        return ExpectedText(*m_session.CurrentJob());
    }
    static std::string ExpectedText(const MessageJob& job)
    {
        std::ifstream file(job.MessagePath(), std::ios::binary);
        const std::string message{std::istreambuf_iterator<char>(file), {}};
        std::string text;
        // Starts at a line start so that a dot leading the first line is doubled too.
        bool lineStart = true;
        MessageFileReader::AppendDotStuffed(message, lineStart, text);
        // The terminator gets its own CRLF only when the text lacks one: "Hello" gives
        // "Hello\r\n.\r\n", and "Hello\r\n" also gives "Hello\r\n.\r\n".
        return text + (text.ends_with("\r\n") ? ".\r\n" : "\r\n.\r\n");
    }
    bool WaitForEnd()
    {
        // True on the first delivered or failed status of any job, so tests that run several jobs
        // wait on a stricter condition instead.
        return zuptest::WaitUntil([this] {
            for (const auto& message : m_owner.Messages())
                if (message.wParam == MAIL_STATUS_DELIVERED || message.wParam == MAIL_STATUS_FAILED)
                    return true;
            return false;
        });
    }
    // The job's address is the lParam that status messages carry.
    LPARAM JobValue() const { return reinterpret_cast<LPARAM>(m_session.CurrentJob()); }
    CMailSocketsWindow& SocketsWindow() const
    {
        // The cast yields null if the handle's window is not a CMailSocketsWindow, and the
        // dereference then has no object.
        return *dynamic_cast<CMailSocketsWindow*>(CWnd::FromHandle(m_session.GetSocketsWindowHandle()));
    }

    QTemporaryDir m_outboxDir;
    zuptest::ScriptedSmtpServer m_server;
    zuptest::MessageRecorder m_owner{WM_MAIL_STATUS};
    // Declared after m_owner because members initialize in declaration order and the session needs
    // the recorder's window handle.
    CMailSession m_session{m_owner.GetSafeHwnd()};
    std::vector<std::string> m_lookups;
};
