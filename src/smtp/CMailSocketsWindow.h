#pragma once
// The hidden hub of a mail session's deliveries: takes the session's requests, resolves the
// outgoing server name, connects its one SMTP socket, and relays the socket's status to the
// compose window.

#include "AsyncResolver.h"
#include "BCAsyncSocketsWindow.h"
#include "BCTCPZUPSocket.h"
#include "MessageJob.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CSmtpSocket;

// "host", "host:port", "1.2.3.4:port" or "[v6-literal]:port"; defaultPort when none is given.
// False for a malformed name.
bool SplitServerName(const std::string& serverName, std::string& host, std::uint16_t& port,
                     std::uint16_t defaultPort = 25);
// The port a mode uses when the server name gives none: 25, 587 or 465.
std::uint16_t DefaultPort(SmtpSecurity mode);

class CMailSocketsWindow : public BCAsyncSocketsWindow {
public:
    explicit CMailSocketsWindow(HWND composeWindow);
    ~CMailSocketsWindow() override;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CSmtpSocket* Socket() const { return m_socket.get(); }

private:
    void OnMailRequest(WPARAM code, LPARAM value);
    void Deliver(MessageJob* job);
    bool ResolveAndConnect(MessageJob* job);
    bool ConnectToServer();
    // The socket's protection from the job's settings; false, with the job failed, when a CA
    // file named for it cannot be read.
    bool ApplySecurity(MessageJob* job, const std::string& host);
    void OnResolved(WPARAM request, LPARAM result);
    void OnSocketStatus(WPARAM code, LPARAM value);
    void Abandon();
    // Fails every queued job with the code (a reply code, resolver error or
    // MAIL_FAILURE_NO_REPLY).
    void FailQueued(int code);
    void RelayToComposeWindow(WPARAM code, LPARAM value);

    HWND m_composeWindow;
    std::optional<std::string> m_cachedName;
    // The protection the open connection was made with.
    SmtpSecurityOptions m_cachedSecurity;
    // Null when no address is known.
    QHostAddress m_serverAddress;
    // Every address the last look-up gave, in the order they are tried; the first is the
    // server address while it is in force.
    std::vector<QHostAddress> m_resolvedAddresses;
    std::uint16_t m_serverPort = 25;
    BCUserSocketInfo m_userInfo;
    std::unique_ptr<CSmtpSocket> m_socket;
    ResolveRequest m_resolveRequest = 0;
};
