/*
 * Runs one SMTP socket for a mail session. A delivery reuses the open connection when the server
 * name and security match. Otherwise it splits the name, applies the job's TLS settings, finds the
 * address (skipping the look-up for numeric hosts) and connects. Look-up answers arrive as
 * WM_MAIL_RESOLVED and are matched to the pending request. Socket status arrives as WM_MAIL_STATUS
 * and is relayed to the compose window, while connect failures and closes abandon the queue.
 * m_cachedName, m_cachedSecurity and m_serverAddress together decide whether a later job may skip
 * the look-up.
 */
#include "CMailSocketsWindow.h"

#include "CSmtpSocket.h"
#include "CertificateCheck.h"
#include "MailMessages.h"

#include <QSslCertificate>
#include <algorithm>
#include <arpa/inet.h>
#include <charconv>

// Implicit TLS maps to 465 and STARTTLS to 587; None, and any value outside the enum, falls
// through to 25.
std::uint16_t DefaultPort(SmtpSecurity mode)
{
    switch (mode) {
    case SmtpSecurity::Tls:
        return 465;
    case SmtpSecurity::StartTls:
        return 587;
    case SmtpSecurity::None:
        break;
    }
    return 25;
}

// Traces: "[::1]:2525" gives host "::1" and port 2525; "mail.example:587" splits at its single
// colon; "::1" has more than one colon, so it stays whole with the default port. A bad or
// out-of-range port, trailing text, or text after ']' not starting with ':' returns false, and
// host may already be assigned then.
bool SplitServerName(const std::string& serverName, std::string& host, std::uint16_t& port,
                     std::uint16_t defaultPort)
{
    port = defaultPort;
    std::string_view rest = serverName;
    std::string_view portText;
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos)
            return false;
        // close - 1 is the length between the brackets, so "[]" yields an empty host, which the
        // final check rejects.
        host = rest.substr(1, close - 1);
        rest.remove_prefix(close + 1);
        if (!rest.empty()) {
            if (!rest.starts_with(':'))
                return false;
            portText = rest.substr(1);
        }
    } else if (std::count(rest.begin(), rest.end(), ':') == 1) {
        const std::size_t colon = rest.find(':');
        host = rest.substr(0, colon);
        portText = rest.substr(colon + 1);
    } else {
        // No port, or an IPv6 literal without brackets.
        host = rest;
    }
    // ends_with catches "host:" and "[::1]:", where portText is empty: from_chars fails on the
    // empty range, so the name is refused rather than given the default port.
    if (!portText.empty() || serverName.ends_with(':')) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
        if (error != std::errc() || end != portText.data() + portText.size() || value == 0 || value > 65535)
            return false;
        port = static_cast<std::uint16_t>(value);
    }
    return !host.empty();
}

CMailSocketsWindow::CMailSocketsWindow(HWND composeWindow) : m_composeWindow(composeWindow) {}

CMailSocketsWindow::~CMailSocketsWindow()
{
    // A late answer must not reach a window that is gone.
    if (m_resolveRequest != 0)
        BWSACancelAsyncRequest(m_resolveRequest);
    // The socket leaves while this window can still tell it apart from others.
    m_socket.reset();
}

// Only the three mail messages are handled here; everything else, WM_SOCKET_NOTIFY included, goes
// to the base window's serial dispatch.
LRESULT CMailSocketsWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MAIL_REQUEST:
        OnMailRequest(wParam, lParam);
        return 0;
    case WM_MAIL_RESOLVED:
        OnResolved(wParam, lParam);
        return 0;
    case WM_MAIL_STATUS:
        OnSocketStatus(wParam, lParam);
        return 0;
    default:
        return BCAsyncSocketsWindow::WindowProc(message, wParam, lParam);
    }
}

void CMailSocketsWindow::OnMailRequest(WPARAM code, LPARAM value)
{
    // MAIL_REQUEST_CLOSE becomes a synchronous WM_MAIL_STATUS so it takes the Abandon path in
    // OnSocketStatus; a zero value is ignored. A deliver request carries its MessageJob pointer in
    // value.
    switch (code) {
    case MAIL_REQUEST_CLOSE:
        if (value != 0)
            SendMessage(GetSafeHwnd(), WM_MAIL_STATUS, MAIL_REQUEST_CLOSE, value);
        break;
    case MAIL_REQUEST_FAIL_QUEUED:
        if (m_socket)
            m_socket->FailAllQueued(static_cast<int>(value));
        break;
    case MAIL_REQUEST_DELIVER:
        Deliver(reinterpret_cast<MessageJob*>(value));
        break;
    default:
        break;
    }
}

void CMailSocketsWindow::Deliver(MessageJob* job)
{
    // A delivery goes to the job's own server: a name other than the last one is resolved anew.
    const bool sameName = m_cachedName && *m_cachedName == job->Envelope().serverName &&
                          m_cachedSecurity == job->Envelope().security;
    // Reuse needs a socket, a known address and an unchanged name and security; the job is queued
    // first so whichever path follows picks it up.
    if (m_socket && !m_serverAddress.isNull() && sameName) {
        m_socket->AppendJob(job);
        // A connect under way takes the job with it; a connection that has said QUIT takes no more.
        if (m_socket->GetState() == SOCKET_STATE_CONNECTING)
            return;
        // Not connected, or QUIT already sent: reconnect to the cached address. Idle or closed:
        // start the job now. Any other state leaves it queued behind the job in progress.
        if (m_socket->GetState() != SOCKET_STATE_CONNECTED ||
            m_socket->GetSmtpState() == SmtpState::AwaitQuitReply)
            ConnectToServer();
        else if (m_socket->GetSmtpState() == SmtpState::Idle || m_socket->GetSmtpState() == SmtpState::Closed)
            m_socket->StartNextJob();
        return;
    }
    if (!ResolveAndConnect(job))
        FailQueued(MAIL_FAILURE_NO_REPLY);
}

bool CMailSocketsWindow::ResolveAndConnect(MessageJob* job)
{
    // An existing socket is closed and reused with its queue intact; the first one is made here,
    // reading m_userInfo by pointer, so later changes to m_userInfo reach its next connect.
    if (m_socket)
        m_socket->ZUPClose();
    else
        m_socket = std::make_unique<CSmtpSocket>(WM_SOCKET_NOTIFY, GetSafeHwnd(), &m_userInfo);
    m_socket->AppendJob(job);
    // A pending look-up is cancelled and its address forgotten, so an answer for an older name
    // cannot be used.
    if (m_resolveRequest != 0) {
        BWSACancelAsyncRequest(m_resolveRequest);
        m_resolveRequest = 0;
        m_serverAddress.clear();
    }
    // A delivery always goes to the name in force when it starts.
    const std::string& serverName = job->Envelope().serverName;
    // changed is taken before the cache is overwritten; with nothing changed and an address still
    // known, the look-up is skipped below.
    const bool changed = m_cachedName != serverName || m_cachedSecurity != job->Envelope().security;
    m_cachedName = serverName;
    m_cachedSecurity = job->Envelope().security;
    std::string host;
    if (!SplitServerName(*m_cachedName, host, m_serverPort, DefaultPort(m_cachedSecurity.mode)))
        return false;
    // After a CA-file failure the queue has already failed and the cached name is reset, so true
    // is returned to keep Deliver from failing it again.
    if (!ApplySecurity(job, host))
        return true;
    if (!changed && !m_serverAddress.isNull())
        return ConnectToServer();

    // Numeric addresses are never looked up.
    const std::uint32_t dotted = Binet_addr(host);
    // A Binet_addr result other than 0 and all-ones is used directly; ntohl turns it from network
    // order into the host-order value setAddress takes.
    if (dotted != 0 && dotted != 0xFFFFFFFF) {
        m_serverAddress.setAddress(ntohl(dotted));
        return ConnectToServer();
    }
    // A host with a colon is tried as an IPv6 literal; one that does not parse falls through to a
    // look-up.
    if (host.find(':') != std::string::npos && m_serverAddress.setAddress(QString::fromStdString(host)))
        return ConnectToServer();
    m_serverAddress.clear();
    // The answer comes back as WM_MAIL_RESOLVED with this request in wParam; 0 means no look-up
    // started and is returned as false.
    m_resolveRequest = BWSAAsyncGetHostByName(GetSafeHwnd(), WM_MAIL_RESOLVED, host);
    return m_resolveRequest != 0;
}

// Fresh TLS settings are built for each job, so no CA file or fingerprint from an earlier job
// carries over; peerName is the host as typed, even a numeric literal.
bool CMailSocketsWindow::ApplySecurity(MessageJob* job, const std::string& host)
{
    const SmtpSecurityOptions& security = job->Envelope().security;
    BCTlsSettings tls;
    tls.implicit = security.mode == SmtpSecurity::Tls;
    tls.peerName = QString::fromStdString(host);
    tls.trustedSha256 = ParseFingerprint(security.trustedFingerprint);
    if (!security.caFile.empty()) {
        // A file yielding no certificates fails the whole queue with MAIL_FAILURE_CERTIFICATE and
        // a reason naming the file.
        tls.extraAuthorities = QSslCertificate::fromPath(QString::fromStdString(security.caFile));
        if (tls.extraAuthorities.isEmpty()) {
            m_socket->FailAllQueued(MAIL_FAILURE_CERTIFICATE, "The CA file " + security.caFile +
                                                                  " holds no certificate that can be read.");
            m_cachedName.reset();
            return false;
        }
    }
    m_userInfo.tls = tls;
    m_socket->SetSecurity(security.mode);
    m_socket->SetCredentials(security.userName, security.password);
    return true;
}

// The socket is closed, recreated and connected with the current address and port; if creating or
// connecting fails, the queue fails with MAIL_FAILURE_NO_REPLY.
bool CMailSocketsWindow::ConnectToServer()
{
    if (!m_socket)
        return false;
    m_socket->ZUPClose();
    m_userInfo.address = m_serverAddress;
    m_userInfo.port = m_serverPort;
    if (m_socket->ZUPCreate() != 0 && m_socket->ZUPConnect() == 0)
        return true;
    FailQueued(MAIL_FAILURE_NO_REPLY);
    return false;
}

void CMailSocketsWindow::OnResolved(WPARAM request, LPARAM result)
{
    // Answers for a cancelled or superseded request are dropped; the addresses are taken before
    // the request is cleared.
    if (request != m_resolveRequest || m_resolveRequest == 0)
        return;
    const std::vector<QHostAddress> addresses = BTakeResolvedAddresses(request);
    m_resolveRequest = 0;
    // The error sits in the high word of result; success with no addresses counts as
    // WSAHOST_NOT_FOUND.
    const unsigned error = HIWORD(static_cast<std::uintptr_t>(result));
    if (error != 0 || addresses.empty()) {
        // Each queued job fails once, with the resolver's error as its reason.
        FailQueued(error != 0 ? static_cast<int>(error) : WSAHOST_NOT_FOUND);
        if (m_socket)
            m_socket->ZUPClose();
    } else {
        // The first IPv4 address when there is one, as servers named by both families expect.
        const auto ipv4 = std::find_if(addresses.begin(), addresses.end(), [](const QHostAddress& address) {
            return address.protocol() == QAbstractSocket::IPv4Protocol;
        });
        m_serverAddress = ipv4 != addresses.end() ? *ipv4 : addresses.front();
        ConnectToServer();
    }
    // The compose window hears that the look-up ended whether it succeeded or not.
    RelayToComposeWindow(MAIL_STATUS_RESOLVED, 0);
}

void CMailSocketsWindow::OnSocketStatus(WPARAM code, LPARAM value)
{
    // Any status in LIBRARY_ABANDON_STATUSES abandons before the cases below are considered.
    if (std::ranges::find(LIBRARY_ABANDON_STATUSES, code) != std::end(LIBRARY_ABANDON_STATUSES)) {
        Abandon();
        return;
    }
    switch (code) {
    case SMTP_CONNECT_FAILED:
    case MAIL_REQUEST_CLOSE:
    case SMTP_CLOSED:
        Abandon();
        break;
    case SMTP_CONNECTED:
        RelayToComposeWindow(MAIL_STATUS_CONNECTED, value);
        // Both after connecting and after HELO, StartNextJob moves the queue on.
        if (m_socket)
            m_socket->StartNextJob();
        break;
    case SMTP_JOB_FAILED:
        // The socket has closed the connection already.
        RelayToComposeWindow(MAIL_STATUS_FAILED, value);
        break;
    case SMTP_JOB_DELIVERED:
        RelayToComposeWindow(MAIL_STATUS_DELIVERED, value);
        break;
    case SMTP_HELO:
        RelayToComposeWindow(MAIL_STATUS_HELO, value);
        if (m_socket)
            m_socket->StartNextJob();
        break;
    case SMTP_DATA_SENT:
        RelayToComposeWindow(MAIL_STATUS_DATA_SENT, value);
        break;
    case SMTP_SECURING:
        RelayToComposeWindow(MAIL_STATUS_SECURING, value);
        break;
    case SMTP_AUTHENTICATING:
        RelayToComposeWindow(MAIL_STATUS_AUTHENTICATING, value);
        break;
    case LIBRARY_FORGET_ADDRESS_STATUS:
        // With the address null, Deliver's reuse test fails, and ResolveAndConnect looks the same
        // name up again.
        m_serverAddress.clear();
        break;
    default:
        break;
    }
}

// The cached name is kept, but with the address forgotten the next delivery starts from a fresh
// look-up.
void CMailSocketsWindow::Abandon()
{
    // A look-up still running would connect for nothing once it ends.
    if (m_resolveRequest != 0) {
        BWSACancelAsyncRequest(m_resolveRequest);
        m_resolveRequest = 0;
    }
    FailQueued(MAIL_FAILURE_NO_REPLY);
    if (m_socket) {
        m_socket->ZUPClose();
        m_serverAddress.clear();
    }
}

void CMailSocketsWindow::FailQueued(int code)
{
    // SendMessage runs OnMailRequest synchronously, so the queue has failed by the time this
    // returns; without a socket it does nothing.
    SendMessage(GetSafeHwnd(), WM_MAIL_REQUEST, MAIL_REQUEST_FAIL_QUEUED, code);
}

void CMailSocketsWindow::RelayToComposeWindow(WPARAM code, LPARAM value)
{
    // Posted, so the compose window handles it on a later turn of its own message loop.
    PostMessage(m_composeWindow, WM_MAIL_STATUS, code, value);
}
